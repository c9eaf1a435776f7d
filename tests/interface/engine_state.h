// A conversion state that a caller builds around the exported descriptors and
// drives through the engine entry points, closed when it goes out of scope.
#ifndef TESTS_INTERFACE_ENGINE_STATE_H
#define TESTS_INTERFACE_ENGINE_STATE_H

#include "BIG5_exports.h"

namespace test {

class engine_state {
  public:
    // Zero-filled, with the two descriptors set; fill further fields, then open().
    engine_state(const encoding_desc *from, const encoding_desc *to) {
        st_.from_enc = from;
        st_.to_enc = to;
    }
    ~engine_state() {
        if (opened_) {
            _generic_iconv_close(&st_);
        }
    }
    engine_state(const engine_state &) = delete;
    engine_state &operator=(const engine_state &) = delete;

    bool open() {
        opened_ = true; // a failed open still leaves private data to release
        return _generic_iconv_open(&st_) == 1;
    }
    conv_state &st() { return st_; }
    void *cd() { return &st_; }

  private:
    conv_state st_{};
    bool opened_ = false;
};

} // namespace test

#endif
