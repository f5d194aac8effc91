// The program image reader: sections of size, word address and data words, little-endian,
// as hex text (".ser") or raw bytes (".bin"). It reads each file once, front to back.
#pragma once

#include <cstdint>
#include <cstdio>

// The kind of program image file: 0 hex text, 1 raw. Seeded from the command line; from then
// on each image file opened decides it by its name.
extern std::int16_t sel_bin_file;

// The program section is the fifth of the file.
inline constexpr int OFP_SEG = 5;

// Sets sel_bin_file by the file's own name, its directories aside (".ser" anywhere in it: 0,
// else ".bin" anywhere: 1, else as it was), then opens the file in that kind's mode into
// *oFile. Only a regular file is opened: a directory, a FIFO or a device is refused like a
// missing file. 0 = open; -1 = cannot be opened (*oFile is then null).
std::int16_t openOfpFile(std::FILE** oFile, const char* filename);
// Why openOfpFile refuses `filename`, in a few words: "no such file", "is a directory", "not
// a regular file", "permission denied", or the system's own text.
const char* ofpOpenProblem(const char* filename);

// How an operation reads an image: a burn or a verify the five sections up to the program
// section's last word; a load the sections up to a size of 0 or less.
enum class OfpUse { Burn, Load };

// Why an image cannot be used: the reader's message and where the image goes wrong.
struct OfpFault {
    char message[64];  // "Error - unexpected end of file -1 .", "Error - not a hex pair: ..."
                       // or "Error - the image is larger than any board ."
    char where[400];   // where in the file, without its name: "ends in section 5: ..."
};

// Reads the whole image as `use` will, decoding every byte and sending nothing, so that a bad
// image is found before it costs the board anything. 0 = whole, with the program section's size
// in *programWords for a burn (when not null); -1 = cannot be opened (ofpOpenProblem says why);
// -2 = short or garbled, or its sizes promise more than 2^24 words (found from the sizes, its
// data unread), *fault says how and where.
std::int16_t inspectOfpFile(const char* filename, OfpUse use, std::uint32_t* programWords,
                            OfpFault* fault);
// inspectOfpFile for a run that cannot go on without the image: a short or garbled one ends
// the program as Get_1_byte does (same message, same status), with a second line on standard
// error naming the file and where it ends. 0 = whole; -1 = cannot be opened.
std::int16_t checkOfpFile(const char* filename, OfpUse use, std::uint32_t* programWords);
// Decodes the next byte into *outbuf; returns 0. The end of the file (or, in hex text, a
// pair that is not hex) ends the program: message, link released, exit status 255.
std::int16_t Get_1_byte(std::FILE* ofp_file, std::uint8_t* outbuf);
// Decodes num_bytes bytes into outbuf, in file order; ends the program as Get_1_byte does.
void Read_file_bytes(std::FILE* ofp_file, void* outbuf, std::int16_t num_bytes);
// Decodes and drops num_bytes bytes; ends the program as Get_1_byte does.
void Skip_file_bytes(std::FILE* ofp_file, std::uint32_t num_bytes);
// Passes over the first four sections and the program section's address; returns the
// program section's size in words with the stream at its first data word. debug > 0 prints
// one "seg" line per section. Ends the program as Get_1_byte does.
std::uint32_t Position_to_OFP_segment(std::FILE* ofp_file, std::int16_t debug);
