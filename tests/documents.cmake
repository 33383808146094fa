# Documents and what the material cost: the data module's bookkeeping on both engines.
tallyvane_core_test(test_documents_data test_documents_data.cpp)
