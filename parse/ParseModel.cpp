// placeholder until the parse model is written
#include <cstdio>
#include "parse/Parse.h"
void Print_State_Label(int) {}
bool Is_In_Frame(int, int) { return false; }
int Frame_To_Index(int) { return 0; }
int Index_To_Frame(int index) { return index - 3; }
