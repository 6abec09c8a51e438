// gmock.h builds where no mock is used; an expectation stops the build
// there, with a message saying why.

#include "gmock/gmock.h"

struct Turtle {
    virtual ~Turtle() = default;
    virtual void PenDown() = 0;
};

TEST(Painter, DrawsWithThePenDown) {
    Turtle* turtle = nullptr;
    EXPECT_CALL(*turtle, PenDown()).Times(1);
}
