/* A shared library with no Cryptoki entry point. */
int vy_not_a_module(void) { return 1; }
