# Users, roles and rights, and the operation log: the data operations on both engines.
tallyvane_core_test(test_users_data test_users_data.cpp)
tallyvane_test(test_users test_users.cpp)
# 回收站: restoring deletes, on both engines; the window's 恢复.
tallyvane_core_test(test_recycle_bin_data test_recycle_bin_data.cpp)
tallyvane_test(test_recycle_bin test_recycle_bin.cpp)
