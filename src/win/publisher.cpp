/*
 * Works out a file's signature and its publisher text. SignatureOf first asks WinVerifyTrust about
 * the file's embedded signature through Verify; only a NotSigned answer sends it on to
 * CatalogueSignatureOf. That function hashes the file, looks up a Windows catalogue that lists the
 * hash, and verifies the file as a member of it through the same Verify. Verify maps the result
 * code to a TSignatureState, turns a success whose chain ends in an unknown or distrusted root
 * into NotTrusted, and reads the signer's name while WinVerifyTrust's state data is still open.
 * PublisherOf joins the version information's company name with that signature through the core's
 * PublisherText.
 */
#include "win/publisher.h"

#include <windows.h>

#include <mscat.h>
#include <softpub.h>
#include <wintrust.h>

#include "win/ceversioninfo.h"
#include "win/handles.h"
#include "win/systemfunction.h"

namespace {

// A missing signature, or a file no provider handles, counts as not signed; root and chain errors
// count as not trusted; any other failure code counts as not valid.
TSignatureState StateOf(LONG Result) {
    switch (Result) {
        case ERROR_SUCCESS: return TSignatureState::Trusted;
        case TRUST_E_NOSIGNATURE:
        case TRUST_E_SUBJECT_FORM_UNKNOWN:
        case TRUST_E_PROVIDER_UNKNOWN: return TSignatureState::NotSigned;
        case CERT_E_UNTRUSTEDROOT:
        case CERT_E_UNTRUSTEDTESTROOT:
        case CERT_E_UNTRUSTEDCA:
        case CERT_E_CHAINING:
        case TRUST_E_EXPLICIT_DISTRUST: return TSignatureState::NotTrusted;
        default: return TSignatureState::NotValid;
    }
}

CRYPT_PROVIDER_SGNR* SignerDataOf(HANDLE State) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(State);
    // The first signer of the first signature, not a countersigner.
    return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
}

// Whether the signer's chain ends in a root this Windows trusts. Windows' WinVerifyTrust fails
// for any other root; Wine's (8) succeeds, and only the chain says that the root is unknown.
bool ChainTrusted(HANDLE State) {
    const CRYPT_PROVIDER_SGNR* signer = SignerDataOf(State);
    // Without chain information the result of WinVerifyTrust stands.
    if (!signer || !signer->pChainContext)
        return true;
    return !(signer->pChainContext->TrustStatus.dwErrorStatus &
             (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_EXPLICIT_DISTRUST));
}

std::wstring SignerOf(HANDLE State) {
    CRYPT_PROVIDER_SGNR* signer = SignerDataOf(State);
    // pasCertChain[0] is the signer's own certificate, the leaf of the chain; without it there is
    // no name.
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return std::wstring();
    wchar_t name[512] = {};
    // At most 512 characters including the zero; a longer name is cut.
    CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
    return name;
}

// One WinVerifyTrust round for Data (a file or a catalogue member): never a dialog, never the
// network.
TSignature Verify(WINTRUST_DATA& Data) {
    Data.cbStruct = sizeof Data;
    Data.dwUIChoice = WTD_UI_NONE;
    Data.fdwRevocationChecks = WTD_REVOKE_NONE;
    // WTD_STATEACTION_VERIFY keeps the state data after the call for ChainTrusted and SignerOf to
    // read; the closing call below frees it.
    Data.dwStateAction = WTD_STATEACTION_VERIFY;
    Data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window means no user interface at all.
    const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &Data);
    TSignature signature;
    signature.State = StateOf(result);
    if (signature.State == TSignatureState::Trusted && !ChainTrusted(Data.hWVTStateData))
        signature.State = TSignatureState::NotTrusted;
    if (signature.State == TSignatureState::Trusted)
        signature.Subject = SignerOf(Data.hWVTStateData);
    // The close must come after the signer's name is read, as it frees hWVTStateData; it runs
    // whatever the result.
    Data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &Data);
    return signature;
}

// The catalogue member as Windows 8 and later know it: with the catalogue administrator that
// hashed the file, without which WinVerifyTrust would hash it again with SHA-1. The SDK headers
// give the field only to programs built for Windows 8 and later.
struct TCatalogMember : WINTRUST_CATALOG_INFO {
    // Declared right after the inherited fields so that the layout matches the longer struct of
    // the SDK.
    HCATADMIN CatAdmin;  // hCatAdmin of the SDK
};

using TAcquire2 = BOOL(WINAPI*)(HCATADMIN*, const GUID*, const WCHAR*, const CERT_STRONG_SIGN_PARA*, DWORD);
using TCalcHash2 = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);

// The signature of the catalogue of Windows that lists the file's hash; NotSigned when none does.
TSignature CatalogueSignatureOf(const std::wstring& Path) {
    TSignature none;
    // Every share mode is allowed so that a file that is running or open elsewhere can still be
    // hashed.
    UniqueFileHandle file(CreateFileW(Path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    if (!file)
        return none;
    GUID driverAction = DRIVER_ACTION_VERIFY;
    HCATADMIN admin = nullptr;
    // 64 bytes hold either hash (32 for SHA-256, 20 for SHA-1); size goes in as the room and comes
    // back as the hash's length.
    BYTE hash[64];
    DWORD size = sizeof hash;
    // Windows 8 and later hash with SHA-256; older ones know SHA-1 only.
    const auto acquire2 = SystemFunction<TAcquire2>("wintrust.dll", "CryptCATAdminAcquireContext2");
    const auto calc2 = SystemFunction<TCalcHash2>("wintrust.dll", "CryptCATAdminCalcHashFromFileHandle2");
    bool hashed = false;
    // Both newer functions must exist; with either one missing, the SHA-1 pair is used.
    if (acquire2 && calc2) {
        hashed = acquire2(&admin, &driverAction, L"SHA256", nullptr, 0) && calc2(admin, file.Get(), &size, hash, 0);
    } else {
        hashed = CryptCATAdminAcquireContext(&admin, &driverAction, 0) &&
                 CryptCATAdminCalcHashFromFileHandle(file.Get(), &size, hash, 0);
    }
    if (!hashed) {
        // An acquired context is released even when hashing fails.
        if (admin)
            CryptCATAdminReleaseContext(admin, 0);
        return none;
    }
    TSignature signature;
    // Only the first catalogue that lists the hash is checked; when none does, the result stays
    // NotSigned.
    if (HCATINFO info = CryptCATAdminEnumCatalogFromHash(admin, hash, size, 0, nullptr)) {
        CATALOG_INFO catalogue = {};
        catalogue.cbStruct = sizeof catalogue;
        if (CryptCATCatalogInfoFromContext(info, &catalogue, 0)) {
            static const wchar_t kHex[] = L"0123456789ABCDEF";
            std::wstring tag;
            // The member tag is the hash in upper-case hex, two digits per byte: bytes 0x0A and
            // 0xF3 give "0AF3".
            for (DWORD i = 0; i < size; ++i) {
                tag += kHex[hash[i] >> 4];
                tag += kHex[hash[i] & 15];
            }
            TCatalogMember member = {};
            // The longer size, which makes WinVerifyTrust read CatAdmin, is given only where the
            // SHA-256 functions exist; older systems get the size they know.
            member.cbStruct = acquire2 ? sizeof(TCatalogMember) : sizeof(WINTRUST_CATALOG_INFO);
            member.pcwszCatalogFilePath = catalogue.wszCatalogFile;
            member.pcwszMemberTag = tag.c_str();
            member.pcwszMemberFilePath = Path.c_str();
            member.hMemberFile = file.Get();
            member.pbCalculatedFileHash = hash;
            member.cbCalculatedFileHash = size;
            if (acquire2)
                member.CatAdmin = admin;
            WINTRUST_DATA data = {};
            data.dwUnionChoice = WTD_CHOICE_CATALOG;
            data.pCatalog = &member;
            signature = Verify(data);
        }
        // The catalogue context is released before the admin context it came from.
        CryptCATAdminReleaseCatalogContext(admin, info, 0);
    }
    CryptCATAdminReleaseContext(admin, 0);
    return signature;
}

}  // namespace

TSignature SignatureOf(const std::wstring& Path) {
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = Path.c_str();
    WINTRUST_DATA data = {};
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    TSignature signature = Verify(data);
    // Only an unsigned file is looked up in the catalogues; a NotTrusted or NotValid embedded
    // signature stands.
    if (signature.State == TSignatureState::NotSigned)
        signature = CatalogueSignatureOf(Path);
    return signature;
}

std::wstring PublisherOf(const std::wstring& Path) {
    const TSignature signature = SignatureOf(Path);
    // PublisherText works on UTF-8, so the company and signer names go through ToUtf8 and the
    // result comes back through FromUtf8.
    return FromUtf8(PublisherText(ToUtf8(CompanyNameOf(Path)), signature.State, ToUtf8(signature.Subject)));
}

std::string ToUtf8(const std::wstring& Text) {
    if (Text.empty())
        return std::string();
    // A first call without a buffer gets the length; giving the input length explicitly means no
    // terminating zero is converted or counted. A failed conversion (n of 0) gives an empty text.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& Text) {
    if (Text.empty())
        return std::wstring();
    // The same two calls as ToUtf8: the length first, then the conversion into a text of that
    // size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n);
    return out;
}
