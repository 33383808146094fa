# Pinyin: matching and order of names, and the name searches that use them.
tallyvane_core_test(test_pinyin test_pinyin.cpp)
