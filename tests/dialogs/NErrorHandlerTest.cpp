/*
 * Exercises the process-wide registry of error handler checkers, which HasErrorHandler asks in
 * order of registration until one accepts the code. The checkers used here count their calls, so
 * the tests can see who was asked as well as the answer. The registry works only between
 * InitializeErrorHandlers and FinalizeErrorHandlers.
 */
#include "dialogs/NErrorHandler.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nux;

namespace {

class TChecker : public IErrorHandlerChecker {
public:
    explicit TChecker(std::function<bool(qint32)> answer) : FAnswer(std::move(answer)) {}
    bool HandlesError(qint32 Code) override {
        ++Asked;
        return FAnswer(Code);
    }
    int Asked = 0;

private:
    std::function<bool(qint32)> FAnswer;
};

std::shared_ptr<TChecker> handles(qint32 code) {
    return std::make_shared<TChecker>([code](qint32 asked) { return asked == code; });
}

// Each test starts with an empty registry and leaves one behind.
class NErrorHandlerTest : public testing::Test {
protected:
    // Finalizing first drops what is registered. One test leaves the registry finalized, so a
    // second finalize in a row has to be harmless.
    NErrorHandlerTest() { reset(); }
    ~NErrorHandlerTest() override { reset(); }
    static void reset() {
        FinalizeErrorHandlers();
        InitializeErrorHandlers();
    }
};

TEST_F(NErrorHandlerTest, NoCheckerMeansNoHandler) {
    for (qint32 code : {0, 8, -1, qint32(0x80004004)})
        EXPECT_FALSE(HasErrorHandler(code)) << code;
}

TEST_F(NErrorHandlerTest, CheckersAreAskedInOrderUntilOneAnswers) {
    auto first = handles(5);
    auto second = handles(8);
    auto third = handles(8);
    AddErrorHandlerManager(first);
    AddErrorHandlerManager(second);
    AddErrorHandlerManager(third);
    // The first checker declines 8 and the second accepts it, so the third is not reached until
    // code 9, which nobody accepts.
    EXPECT_TRUE(HasErrorHandler(8));
    EXPECT_EQ(first->Asked, 1);
    EXPECT_EQ(second->Asked, 1);
    EXPECT_EQ(third->Asked, 0);
    EXPECT_TRUE(HasErrorHandler(5));
    EXPECT_EQ(second->Asked, 1);
    EXPECT_FALSE(HasErrorHandler(9));
    EXPECT_EQ(third->Asked, 1);
}

TEST_F(NErrorHandlerTest, RemovingTakesOneRegistrationOfThatVeryObject) {
    auto checker = handles(8);
    auto twin = handles(8);
    AddErrorHandlerManager(checker);
    AddErrorHandlerManager(checker);
    // The twin gives the same answers but is another object, so nothing is removed; identity
    // decides, not behaviour.
    RemoveErrorHandlerManager(twin);
    RemoveErrorHandlerManager(checker);
    EXPECT_TRUE(HasErrorHandler(8));
    EXPECT_EQ(checker->Asked, 1);
    RemoveErrorHandlerManager(checker);
    EXPECT_FALSE(HasErrorHandler(8));
    RemoveErrorHandlerManager(checker);
}

TEST_F(NErrorHandlerTest, ShutDownReleasesTheCheckersAndIgnoresTheRest) {
    auto checker = handles(8);
    AddErrorHandlerManager(checker);
    // One reference is the local variable, the other belongs to the registry.
    EXPECT_EQ(checker.use_count(), 2);
    FinalizeErrorHandlers();
    EXPECT_EQ(checker.use_count(), 1);
    AddErrorHandlerManager(checker);
    EXPECT_EQ(checker.use_count(), 1);
    RemoveErrorHandlerManager(checker);
    EXPECT_FALSE(HasErrorHandler(8));
    EXPECT_EQ(checker->Asked, 0);
}

TEST_F(NErrorHandlerTest, ACheckerMayChangeTheRegistryWhileAsked) {
    std::shared_ptr<TChecker> later = handles(3);
    std::shared_ptr<TChecker> self;
    // The checker added during the pass is not asked until the next call, hence false and then
    // true for the same code. Capturing self by reference avoids an ownership cycle.
    self = std::make_shared<TChecker>([&](qint32) {
        RemoveErrorHandlerManager(self);
        AddErrorHandlerManager(later);
        return false;
    });
    AddErrorHandlerManager(self);
    EXPECT_FALSE(HasErrorHandler(3));
    EXPECT_TRUE(HasErrorHandler(3));
}

} // namespace
