#pragma once

// Lets a test of suite `test_case_name` named `test_name` reach the private
// members of the class that declares it a friend.
#define FRIEND_TEST(test_case_name, test_name) friend class test_case_name##_##test_name##_Test
