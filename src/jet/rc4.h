// RC4, as Jet uses it to mask the header and to encrypt pages of "encoded" databases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

// XORs data in place with the RC4 keystream of key.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace jet
