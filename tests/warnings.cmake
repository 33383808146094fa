# Safety stock: the limits and the warning list of the data module, then the windows.
tallyvane_core_test(test_warnings_data test_warnings_data.cpp)
tallyvane_test(test_warnings test_warnings.cpp)
# Material plans: the plans, the plan report and the over-plan figures of the data module.
tallyvane_core_test(test_plans_data test_plans_data.cpp)
tallyvane_test(test_plans test_plans.cpp)
