// The page-world half of passkeys: navigator.credentials and PublicKeyCredential for pages.
