"""The publish of tools/publish-release, a module per job: interruptions
(the signals to stop, caught first), cli (the command line and how the
publish ends), publish (its steps in order), keys (gpg's listings and the
keeper's keys), share (the share read as a stranger's: links, special
files, bounded reads, names read from it), state (the signed state:
InRelease, Release, Packages), packages (the keeper's .deb files and
Debian's order of versions), keyring (the keyring package and its
preinst), indices (building the new state), commit (renaming it in, and
tidying), locks (this machine's and the repository's), record (what this
machine keeps of each repository, wherever it is served), move (the check
that a new address serves the repository, and the place a move leaves),
validity (how long the machines take a state, and the clock check before
signing), and common (the names and steps that they share)."""
