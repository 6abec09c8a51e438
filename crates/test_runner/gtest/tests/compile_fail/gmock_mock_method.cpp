// A mock class stops the build at its MOCK_METHOD, with a message saying
// why.

#include "gmock/gmock.h"

struct Turtle {
    virtual ~Turtle() = default;
    virtual void PenDown() = 0;
};

struct MockTurtle : Turtle {
    MOCK_METHOD(void, PenDown, (), (override));
};
