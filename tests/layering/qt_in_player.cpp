// Built only by the layering test, with the include paths and libraries of
// the player's own library: a Qt header must not be found there.
#include <QWidget>
