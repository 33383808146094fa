# Users, roles and rights, and the operation log: the data operations on both engines.
tallyvane_core_test(test_users_data test_users_data.cpp)
tallyvane_test(test_users test_users.cpp)
