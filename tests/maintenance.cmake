# Backups, restore and the balance check: on files, and through the program's command line.
tallyvane_core_test(test_maintenance test_maintenance.cpp)
