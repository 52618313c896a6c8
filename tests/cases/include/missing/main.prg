x
#include "nowhere.ch"
