/* The same conversion through the C interface. */
#include <stdio.h>

#include <icv/framework.h>

/* Opens a handle, converts four bytes in one call and prints what lies between out and the
   advanced to pointer, exiting with 1 on failure. */
int main(void) {
    icv_t cd = icv_open_attr("BIG5", "UCS-2BE", 0, MODULE_DIR);
    if (cd == ICV_OPEN_FAILED) {
        fprintf(stderr, "consumer: %s\n", icv_open_error());
        return 1;
    }
    char in[] = {0x68, 0x43, (char)0x82, (char)0xB1};
    char out[8];
    char *from = in;
    char *to = out;
    size_t left = sizeof in;
    size_t room = sizeof out;
    if (icv_iconv(cd, &from, &left, &to, &room) == (size_t)-1) {
        perror("consumer");
        return 1;
    }
    icv_close(cd);
    for (char *p = out; p < to; ++p) {
        /* Without the cast, a negative char would print as eight digits. */
        printf("%02x", (unsigned char)*p);
    }
    printf("\n");
    return 0;
}
