# Projects: the data operations without windows; the project list, its editor, the current
# project followed by the main window, and the stock count.
tallyvane_core_test(test_projects_data test_projects_data.cpp)
tallyvane_test(test_projects test_project_list.cpp test_project_editor.cpp test_stock_count.cpp)
