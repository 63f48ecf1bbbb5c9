namespace orv::front {}  // placeholder until the front end lands
