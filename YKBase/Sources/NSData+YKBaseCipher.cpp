// The password cipher of enciphered resource files.
#include "NSData+YKBase.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include "YKDebug.h"

#include <climits>
#include <memory>

namespace {
// Reports the oldest queued OpenSSL error, then empties the queue so that leftovers are not blamed
// for a later failure. With nothing queued, the text stays "unknown error".
void logOpenSSLFailure(const char* step) {
    char text[256] = "unknown error";
    if (const unsigned long code = ERR_get_error())
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    YKLogError("OpenSSL {} failed: {}", step, text);
}

std::optional<std::vector<std::uint8_t>> runCipher(std::span<const std::uint8_t> input, std::string_view password,
                                                   bool encrypt) {
    const EVP_CIPHER* cipher = EVP_get_cipherbyname("aes-256-cbc");
    if (!cipher) {
        logOpenSSLFailure("cipher lookup");
        return std::nullopt;
    }
    // OpenSSL takes lengths as int. The block held back from the input's limit keeps the output
    // length, which padding can make longer than the input, within int as well.
    if (password.size() > INT_MAX || input.size() > static_cast<std::size_t>(INT_MAX - EVP_MAX_BLOCK_LENGTH)) {
        YKLogError("OpenSSL cipher input too large");
        return std::nullopt;
    }
    unsigned char key[EVP_MAX_KEY_LENGTH];
    unsigned char iv[EVP_MAX_IV_LENGTH];
    // Key and IV depend on the password alone, so decryption derives the same pair without
    // anything stored beside the data, and equal input under one password gives equal output.
    if (EVP_BytesToKey(cipher, EVP_md5(), nullptr, reinterpret_cast<const unsigned char*>(password.data()),
                       static_cast<int>(password.size()), 1, key, iv) <= 0) {
        logOpenSSLFailure("key derivation");
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) {
        logOpenSSLFailure("cipher set-up");
        return std::nullopt;
    }
    // Room for the padding, which adds 1 to 16 bytes: 32 bytes of input encrypt to 48, since a
    // whole block is added even when the input already ends on a block boundary.
    std::vector<std::uint8_t> output(input.size() + EVP_MAX_BLOCK_LENGTH);
    int written = 0, finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1) {
        logOpenSSLFailure(encrypt ? "encryption" : "decryption");
        return std::nullopt;
    }
    // Encryption writes its padded last block here; decryption checks and strips the padding, so a
    // wrong password usually shows only at this step, after the update has succeeded.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        logOpenSSLFailure(encrypt ? "encryption" : "decryption");
        return std::nullopt;
    }
    // Cuts the spare room off: 48 enciphered bytes that held 32 shrink back to 32.
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}
} // namespace

std::optional<std::vector<std::uint8_t>> yk_encryptedDataWithPassword(std::span<const std::uint8_t> data,
                                                                      std::string_view password) {
    return runCipher(data, password, true);
}

std::optional<std::vector<std::uint8_t>> yk_decryptedDataWithPassword(std::span<const std::uint8_t> data,
                                                                      std::string_view password) {
    return runCipher(data, password, false);
}
