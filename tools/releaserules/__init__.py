"""The release's rules, run by tools/releasecheck: changelog reads the
newest entry of the changelog and holds it to the rules that Debian's tools
and Windows Installer set for a package, each slip one line; names holds
a maintainer's name to its rules, for the changelog and for the publish,
which reads it from a package; history lists
what changed in the roster since the release below it, as the project's git
history has that release; lintian gives lintian's verdict on a build's
packages, a line for each tag that it flags."""
