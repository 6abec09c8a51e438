// A GoogleTest suite with a fixture, ported by hand:
//
//     class QueueTest : public ::testing::Test {
//      protected:
//       void SetUp() override { q.push_back(1); }
//       std::deque<int> q;
//     };
//     TEST_F(QueueTest, PopsInOrder) {
//       q.push_back(2);
//       EXPECT_EQ(q.front(), 1);
//       q.pop_front();
//       ASSERT_EQ(q.size(), 1u);
//       EXPECT_TRUE(q.front() == 2);
//     }
//     TEST(Queue, DISABLED_Grows) {}

#include <deque>

#include <test_runner/test_runner.hpp>

TEST_RUNNER_SUITE(queue) {
    class QueueTest {
      protected:
        void set_up() { q.push_back(1); }
        std::deque<int> q;
    };

    TEST_RUNNER_FIXTURE_TEST(QueueTest, pops_in_order) {
        q.push_back(2);
        test_runner::expect_eq(q.front(), 1);
        q.pop_front();
        test_runner::assert_eq(q.size(), std::size_t{1});
        TEST_RUNNER_EXPECT(q.front() == 2);
    }

    TEST_RUNNER_TEST(grows, test_runner::ignore()) {}
}
