# Where an installed program keeps each user's files.
tallyvane_test(test_package test_datafolder.cpp)
# Installs the package on this machine (root only, as in CI); skipped elsewhere.
add_test(NAME PackageInstallsForAUser
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_check.sh ${CMAKE_BINARY_DIR})
set_tests_properties(PackageInstallsForAUser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  RUN_SERIAL TRUE)
