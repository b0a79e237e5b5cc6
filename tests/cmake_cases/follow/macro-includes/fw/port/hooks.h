#define HOOKS 2
