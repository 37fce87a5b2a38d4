% Prints the best time in seconds of a ring of N processes that each send M messages at once to the next,
% and wait until they have received M themselves: `burst.escript N M`.
-mode(compile).

node(Parent, Count) ->
    receive
        {next, Next} -> burst(Parent, Next, Count)
    end.

burst(Parent, Next, Count) ->
    [Next ! msg || _ <- lists:seq(1, Count)],
    receive_all(Count),
    Parent ! done.

receive_all(0) -> ok;
receive_all(Left) -> receive msg -> receive_all(Left - 1) end.

run(Nodes, Count) ->
    Self = self(),
    Pids = [spawn(fun() -> node(Self, Count) end) || _ <- lists:seq(1, Nodes)],
    [Pid ! {next, Next} || {Pid, Next} <- lists:zip(Pids, tl(Pids) ++ [hd(Pids)])],
    [receive done -> ok end || _ <- Pids].

main([Nodes, Count]) ->
    N = list_to_integer(Nodes),
    M = list_to_integer(Count),
    Microseconds = [element(1, timer:tc(fun() -> run(N, M) end)) || _ <- lists:seq(1, 3)],
    io:format("~g~n", [lists:min(Microseconds) / 1.0e6]).
