# The data grid, its .xls export and the shared export procedure.
tallyvane_test(test_grid test_grid.cpp test_xls.cpp)
