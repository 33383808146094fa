# Suppliers and teams, the documents' editor and their printed form.
tallyvane_core_test(test_parties_data test_parties_data.cpp)
tallyvane_test(test_parties test_parties.cpp)
tallyvane_test(test_document_print test_document_print.cpp)
tallyvane_test(test_document_editor test_document_editor.cpp)
