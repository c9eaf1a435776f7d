// A suite run twice: on the static engine (plug-in absent, parameter 0) and on
// a copy of the module loaded with dlopen whose plug-in is present (1).
#ifndef TESTS_RELIABILITY_PLUGIN_PARAM_H
#define TESTS_RELIABILITY_PLUGIN_PARAM_H

#include "module_api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <memory>

class plugin_param_test : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (GetParam() == 1) {
            module_ = std::make_unique<test::loaded_module>(RELIABILITY_MODULE_WITH_PLUGIN);
            ASSERT_TRUE(module_->ok()) << dlerror();
        }
    }
    test::module_api api() const { return module_ ? module_->api() : test::static_engine(); }
    bool plugin() const { return module_ != nullptr; }

  private:
    std::unique_ptr<test::loaded_module> module_;
};

#endif
