/*
 * Hands the command line to the shared Main, whose result becomes the exit status.
 */
#include "app/common/Main.h"

int main(int argc, char** argv) { return cellstorm::app::Main(argc, argv); }
