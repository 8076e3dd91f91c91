"""The publish of tools/publish-release, a module per job: interruptions
(the signals to stop, caught first), cli (the command line and how the
publish ends), publish (its steps in order), keys (gpg's listings and the
keeper's keys), packages (the keeper's .deb files and Debian's order of
versions), keyring (the keyring package and its scripts), repository (the
keeper's repository folder: its lock, its states, the places it was copied
to), build (a new state built and signed), place (a state written into a
folder, a share read as a stranger's), share (what a share holds, judged
before anything is written), signed (a share's signed state, read as a
stranger's), take (the repository started from a share), move (the check
that a new address serves the repository), validity (how long the machines
take a state, and the clock check before signing), and common (the names
and steps that they share)."""
