#include <stdio.h>

/* Prints a greeting and the number of arguments. */
int main(int argc, char **argv) {
  (void)argv;
  printf("hello\n");
  printf("%d arguments\n", argc - 1);
  return 0;
}
