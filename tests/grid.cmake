# The data grid, its .xls and .xlsx exports and the shared export procedure.
tallyvane_test(test_grid test_grid.cpp test_xls.cpp test_xlsx.cpp test_long_list.cpp)
