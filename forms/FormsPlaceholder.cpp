// Windows of the program live in this library.
