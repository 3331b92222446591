/*
 * Hands the command line to generateur_main and returns its status.
 */
#include "generateur.h"

int main(int argc, char** argv)
{
    return generateur_main(argc, argv);
}
