# Where an installed program keeps each user's files.
tallyvane_test(test_package test_datafolder.cpp)
