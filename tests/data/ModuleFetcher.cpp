// The data tests run without the module: this does for their stores what loading it does.

#include "data/NDataStoreFetcher.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TModuleFetcher : public testing::Environment {
public:
    void SetUp() override {
        nux::SetDefaultDataStoreFetcher(std::make_shared<nux::TNServerDataStoreFetcher>());
    }
    void TearDown() override { nux::SetDefaultDataStoreFetcher(nullptr); }
};

[[maybe_unused]] testing::Environment* const moduleFetcher =
    testing::AddGlobalTestEnvironment(new TModuleFetcher);

} // namespace
