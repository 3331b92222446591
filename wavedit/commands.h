// wavedit's subcommands, each given its arguments after the subcommand's name; each returns
// the program's status.
#pragma once

int repair_command(int argc, char** argv);
int check_command(int argc, char** argv);
int convert_command(int argc, char** argv);
int tag_command(int argc, char** argv);
int md5_command(int argc, char** argv);

// The statuses.
constexpr int status_ok = 0;
constexpr int status_found = 1;  // check: a departure; md5 --verify: a mismatch
constexpr int status_failed = 2; // a file that cannot be read or mended; md5: absent
constexpr int status_usage = 64;
