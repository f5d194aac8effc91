// Standard input and output handed over to the program face, so that nothing but its answers
// reaches standard output and nothing but its requests is read from standard input.
#pragma once

namespace rpc {

// Where the face's requests come from and its answers go.
struct FaceStreams {
    int requests = -1;   // standard input as it was given
    int responses = -1;  // standard output as it was given
};

// Moves standard input and output to descriptors of their own (closed on exec) for the face,
// then makes standard input /dev/null and standard output standard error, and installs the
// console on them: every text of the tool goes to standard error and no key wait reads a
// request. False (errno set) when the descriptors cannot be moved.
bool takeStandardStreams(FaceStreams& streams);

}  // namespace rpc
