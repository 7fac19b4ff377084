#!/usr/bin/perl
# Inserts the calls into our engine additions (engine/inside/hooks.pl) and our
# fixes of the engine's own faults (engine/inside/fixes.pl) at their places in
# the GhostPDL sources.
#
#   insert-engine-hooks.pl PRISTINE_TREE BUILD_TREE
#
# Each file is read from the pristine tree and written to the build tree with
# the insertions made. A file is only rewritten when its result changed, so the
# engine build stays incremental. Every place is found by a pattern that must
# match exactly once; otherwise the script stops with an error and writes
# nothing for that file. A file that had insertions in an earlier run and has
# none now is put back as the pristine tree has it (the list of files with
# insertions is kept in the build tree).
use strict;
use warnings;
use FindBin qw($Bin);

my ($pristine, $build) = @ARGV;
die "usage: $0 PRISTINE_TREE BUILD_TREE\n" unless defined $build;

# The places, from the tables beside our engine additions.
my %places;
for my $table ("$Bin/../engine/inside/hooks.pl", "$Bin/../engine/inside/fixes.pl") {
    my @entries = do $table;
    die "cannot read $table: " . ($@ || $!) . "\n" unless @entries;
    while (my ($file, $list) = splice(@entries, 0, 2)) {
        push @{ $places{$file} }, @$list;
    }
}

# The whole text of a file, or undef when it cannot be read.
sub text_of {
    my ($path) = @_;
    open(my $in, '<', $path) or return undef;
    local $/;
    my $text = <$in>;
    close $in;
    return $text;
}

# Rewrites $target with $text unless it already holds it.
sub write_if_changed {
    my ($target, $text, $what) = @_;
    my $old = text_of($target);
    return if defined $old && $old eq $text;
    open(my $out, '>', $target) or die "cannot write $target: $!\n";
    print $out $text;
    close $out or die "cannot write $target: $!\n";
    print "$what\n";
}

# Files that no longer get insertions go back to their pristine text.
my $manifest = "$build/.xps2pdf-hooked-files";
if (open(my $list, '<', $manifest)) {
    chomp(my @earlier = <$list>);
    close $list;
    for my $file (grep { $_ ne '' && !exists $places{$_} } @earlier) {
        my $text = text_of("$pristine/$file");
        die "cannot read $pristine/$file: $!\n" unless defined $text;
        write_if_changed("$build/$file", $text, "took our engine hooks out of $file");
    }
}

my $failed = 0;
for my $file (sort keys %places) {
    my $source = "$pristine/$file";
    my $text = text_of($source);
    die "cannot read $source: $!\n" unless defined $text;

    my $ok = 1;
    for my $place (@{ $places{$file} }) {
        my ($what, $pattern, $where, $insert) = @$place;
        my @matches;
        while ($text =~ /$pattern/g) {
            push @matches, [ $-[0], $+[0] ];
        }
        if (@matches != 1) {
            warn sprintf("%s: the place for %s matched %d times, expected once\n",
                         $file, $what, scalar @matches);
            $ok = 0;
            next;
        }
        my $at = $where eq 'before' ? $matches[0][0] : $matches[0][1];
        substr($text, $at, 0) = $insert;
    }
    if (!$ok) {
        $failed = 1;
        next;
    }

    write_if_changed("$build/$file", $text, "inserted our engine hooks into $file");
}
open(my $list, '>', $manifest) or die "cannot write $manifest: $!\n";
print $list map { "$_\n" } sort keys %places;
close $list or die "cannot write $manifest: $!\n";
exit($failed ? 1 : 0);
