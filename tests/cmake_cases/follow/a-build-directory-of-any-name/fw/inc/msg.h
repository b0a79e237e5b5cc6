#define MSG 0
