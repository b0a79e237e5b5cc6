#define MSG 3
