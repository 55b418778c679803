#include <omp.h>
int main() { return omp_get_max_threads(); }
