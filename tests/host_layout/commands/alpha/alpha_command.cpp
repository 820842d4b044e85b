// The entry of alpha.
