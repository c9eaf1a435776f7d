/* Opens UCS-2BE -> ISO-8859-1 through libicv with no flags, switches
 * transliteration on with a control request, and converts "A€B": the
 * handle takes the plug-in when the request switches it on, so the euro sign
 * comes out as "EUR".
 *
 *     translit_after_open <module directory>
 *
 * prints the ISO-8859-1 bytes and exits 0, or reports what failed. */
#include <icv/framework.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODULE_DIR\n", argv[0]);
        return 2;
    }
    icv_t cd = icv_open_attr("ISO-8859-1", "UCS-2BE", 0, argv[1]);
    if (cd == (icv_t)-1) {
        fprintf(stderr, "icv_open_attr: %s\n", icv_open_error());
        return 1;
    }
    int on = 1;
    if (icv_iconvctl(cd, REQ_SET_TRANSLIT, &on) != 0) {
        perror("icv_iconvctl");
        return 1;
    }
    char in[] = {0x00, 'A', 0x20, (char)0xAC, 0x00, 'B'};
    char out[16];
    char *inp = in, *outp = out;
    size_t in_left = sizeof in, out_left = sizeof out;
    if (icv_iconv(cd, &inp, &in_left, &outp, &out_left) == (size_t)-1) {
        perror("icv_iconv");
        return 1;
    }
    icv_close(cd);
    fwrite(out, 1, sizeof out - out_left, stdout);
    return 0;
}
