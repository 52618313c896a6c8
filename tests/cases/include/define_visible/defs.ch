#define D 2
