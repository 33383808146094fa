# Suppliers and teams, the documents' editor and their printed form.
tallyvane_core_test(test_parties_data test_parties_data.cpp)
