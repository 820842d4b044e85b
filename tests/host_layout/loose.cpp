// Shared code outside a folder.
