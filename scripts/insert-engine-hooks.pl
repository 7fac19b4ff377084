#!/usr/bin/perl
# Inserts the calls into our engine additions (the table places.pl in each
# concern folder of engine/inside/) and our fixes of the engine's own faults
# (engine/inside/fixes.pl) at their places in the GhostPDL sources.
#
#   insert-engine-hooks.pl PRISTINE_TREE BUILD_TREE
#
# Each file is read from the pristine tree and written to the build tree with
# the insertions made. A file is only rewritten when its result changed, so the
# engine build stays incremental. Every place is found by a pattern that must
# match the engine's own text exactly once, never text that another insertion
# brought; otherwise the script stops with an error and writes nothing for
# that file. An insertion goes 'before' or 'after' the text its pattern
# matched, or stands 'instead' of it; no other insertion may fall inside text
# that is replaced. Where several insertions go to one place, they stand in the
# order of their tables: the fixes first, then the concerns in the order
# below. A file that had insertions in an earlier run and has none now is
# put back as the pristine tree has it (the list of files with insertions is
# kept in the build tree).
use strict;
use warnings;
use FindBin qw($Bin);

my ($pristine, $build) = @ARGV;
die "usage: $0 PRISTINE_TREE BUILD_TREE\n" unless defined $build;

# The concern folders, in the order their insertions stand at a place they
# share: the limits on hostile input come before whatever acts on what they
# let through.
my $inside = "$Bin/../engine/inside";
my @concerns = qw(entry hostile_input compression decoding resources structure archival images text layout files);
for my $folder (glob "$inside/*/places.pl") {
    my ($name) = $folder =~ m{/([^/]+)/places\.pl$};
    die "$folder: the concern '$name' is not listed in $0\n" unless grep { $_ eq $name } @concerns;
}

# The places, from the tables: file => list of [what, pattern, where, text].
# The fixes come first: our additions go into the engine's code as mended.
my %places;
for my $table ("$inside/fixes.pl", map { "$inside/$_/places.pl" } @concerns) {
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

    # Where each insertion goes in the pristine text, in table order.
    my @insertions;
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
        my ($start, $end) = @{ $matches[0] };
        if ($where eq 'before') { $end = $start; }
        elsif ($where eq 'after') { $start = $end; }
        elsif ($where ne 'instead') { die "$file: the place for $what is neither 'before', 'after' nor 'instead'\n"; }
        push @insertions, [ $start, $end, $insert, $what ];
    }
    for my $replaced (grep { $_->[1] > $_->[0] } @insertions) {
        for my $other (grep { $_ != $replaced } @insertions) {
            next if $other->[1] <= $replaced->[0] || $other->[0] >= $replaced->[1];
            warn "$file: $other->[3] falls inside the text that $replaced->[3] replaces\n";
            $ok = 0;
        }
    }
    if (!$ok) {
        $failed = 1;
        next;
    }

    # Made from the end backwards, so that every offset still holds: a
    # replaced text before what is inserted where it starts, and at one place
    # the last in table order first, so that it ends up last.
    my $order = 0;
    for my $insertion (sort { $b->[0] <=> $a->[0] || $b->[1] <=> $a->[1] || $b->[4] <=> $a->[4] }
                       map { [ @$_, $order++ ] } @insertions) {
        substr($text, $insertion->[0], $insertion->[1] - $insertion->[0]) = $insertion->[2];
    }
    write_if_changed("$build/$file", $text, "inserted our engine hooks into $file");
}
open(my $list, '>', $manifest) or die "cannot write $manifest: $!\n";
print $list map { "$_\n" } sort keys %places;
close $list or die "cannot write $manifest: $!\n";
exit($failed ? 1 : 0);
