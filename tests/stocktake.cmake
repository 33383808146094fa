# The stock count and transfers between projects: the data module, then the windows.
tallyvane_core_test(test_stocktake_data test_stocktake_data.cpp)
tallyvane_test(test_stocktake test_stocktake.cpp)
